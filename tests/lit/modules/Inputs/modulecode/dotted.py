import meters
print(meters.meter.reading)
