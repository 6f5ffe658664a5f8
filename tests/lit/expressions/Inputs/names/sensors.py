def is_sensors() -> bool:
    return __name__ == "sensors"
