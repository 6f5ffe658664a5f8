y: uint8 = 2
import nowhere
