# A module without top-level code from-imports another module's variables:
# its functions read the values bound at the import, not the source
# module's variable as the source's functions change it.
# library: yes
import drivers.uart
from drivers.settings import bump, current
from drivers.gauges import reading, rebase


def main():
    print(reading(), current())
    bump()
    bump()
    print(reading(), current())
    rebase(8)
    print(reading(), current())
