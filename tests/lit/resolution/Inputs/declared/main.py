import board

if __CHIP__.arch == "arm":
    import armonly

x: uint8 = 1
