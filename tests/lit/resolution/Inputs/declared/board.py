# The program declares its device here, not on the command line.
device_info("arm", "stm32f0", 8192, 65536)
