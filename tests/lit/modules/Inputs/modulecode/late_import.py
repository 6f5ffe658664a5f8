print(1)
import meters
print(meters.meter.reading)
