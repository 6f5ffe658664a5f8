# An imported module that declares its device wrongly.
device_info(arch=7)
