# A board module that declares its own chip: checked, not applied, once the
# build has bootstrapped a chip of the same family.
device_info("avr", "attiny85")
