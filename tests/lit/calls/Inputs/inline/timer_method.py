class Timer:
    @inline
    def delay_ms(self, ms: uint16):
        pass


def main():
    sleep_ms(10)
