# A name from-imported from a module variable starts with the module's value;
# from then on the two are apart: the module's functions change the module's
# variable, never the importer's name.
# library: yes
import drivers.uart
from drivers.settings import level, count, bump, current

print(level, count)
bump()
print(count, current())


def shown():
    bump()
    print(level + 1, count, current())


shown()
