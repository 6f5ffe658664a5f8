# A name from-imported from a module variable starts with the module's value;
# from then on the two are apart: the module's functions change the module's
# variable, never the importer's name. A dotted module imported under another
# name reaches its variables through that name.
# library: yes
import drivers.uart
from drivers.settings import level, count, bump, current
import drivers.settings as settings

print(level, count)
bump()
print(count, current())
print(settings.level, settings.level * 2)


def shown():
    bump()
    print(level + 1, count, current())
    print(settings.level - 1)


shown()
