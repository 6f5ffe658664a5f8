# An imported module's top-level code runs once, before the program's own
# code: what it computes is there when the program reads it through the
# module's dotted name, an alias or a from-import.
# library: yes
import drivers.uart
import drivers.counters
import drivers.counters as counters
from drivers.counters import scaled, total, base

print(drivers.counters.scaled, drivers.counters.total, drivers.counters.base)
print(counters.scaled + 1, counters.meter.reading, drivers.counters.meter.reading)
print(scaled, total, base)
print(counters.tripled(base) + scaled)
print(drivers.counters.tripled(2), drivers.counters.meter.doubled(), counters.meter.doubled() + 1)
