device_info("pic14", "pic16f877a")


def main():
    pass
