from gauges import gauge
print(gauge.doubled())
