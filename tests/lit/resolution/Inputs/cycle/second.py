# The import that closes the cycle main -> first -> second -> first.
import first

b: uint8 = 2
