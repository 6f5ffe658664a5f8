# The instances a module builds at its top level hold what their
# constructors stored, read through the module's dotted name or an alias, at
# top level and in a function.
# library: yes
import drivers.uart
import drivers.board
import drivers.board as board

print(drivers.board.led.pin, board.lcd.columns, drivers.board.uart.baud)


def shown() -> int:
    print(board.led.pin + 1, drivers.board.lcd.columns * 2)
    return drivers.board.uart.baud // 100


print(shown())
