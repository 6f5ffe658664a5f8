import gamma
import beta

a: uint8 = 1
