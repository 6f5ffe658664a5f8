# A module's from-import of another module's variable binds the value the
# variable had when the module was imported: the source module's functions
# change their own variable, never the importing module's name, whether the
# importing module has top-level code or not, and a `global` store in the
# importing module changes its own name only.
# library: yes
import drivers.uart
import drivers.settings as settings
import drivers.gauges as gauges
import drivers.shapes as shapes
from drivers.gauges import count as gcount

print(gauges.reading(), shapes.offset(2), shapes.first, gcount)
settings.bump()
print(settings.count, gauges.reading(), shapes.offset(2), gcount)
gauges.rebase(5)
print(gauges.reading(), settings.current(), gauges.count, gcount)


def run():
    settings.bump()
    gauges.rebase(gauges.count + 1)
    print(gauges.reading(), settings.current(), shapes.offset(1), gcount)


run()
