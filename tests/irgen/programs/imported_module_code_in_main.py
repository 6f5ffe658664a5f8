# An imported module's top-level code runs before a program's main, which
# reads what it computed through the module's dotted name, an alias or a
# from-import.
# library: yes
import drivers.uart
import drivers.counters
import drivers.counters as counters
from drivers.counters import scaled, total


def main():
    print(drivers.counters.scaled, drivers.counters.total, drivers.counters.base)
    print(counters.meter.reading * 2, drivers.counters.meter.reading)
    print(scaled + total)
    print(drivers.counters.tripled(3) - 1, drivers.counters.meter.doubled())

