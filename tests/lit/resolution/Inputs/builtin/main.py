import enum
import tevko.types
from tevko.chips import anychip

x: uint8 = 1
