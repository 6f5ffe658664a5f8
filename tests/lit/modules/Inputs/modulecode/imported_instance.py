from meters import meter
print(meter.reading)
