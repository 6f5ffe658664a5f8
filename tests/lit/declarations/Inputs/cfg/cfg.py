from tevko.types import ptr, uint8, uint16
LED_PIN = 5
PORTB: ptr[uint8] = ptr(0x25)
led_pin = 7
speed: uint16 = 9600
SCALE = F_CPU // 100000
TABLE: const[uint8[4]] = [1, LED_PIN, -7 // 2 + 10, SCALE]
buf = bytearray(16)
grid: uint16[LED_PIN]
