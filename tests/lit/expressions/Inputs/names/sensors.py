def is_sensors() -> uint8:
    return __name__ == "sensors"
