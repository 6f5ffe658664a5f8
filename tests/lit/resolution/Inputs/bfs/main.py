import alpha
import beta

x: uint8 = 1
