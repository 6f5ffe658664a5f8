# No device_info call at the top level.
if True:
    device_info("avr", "nodevice")
