# Interrupt handlers run after main, in the order the vectors fire.
# interrupts: 3 4 3
# target: testavr
@interrupt(3)
def on_timer():
    pass


@interrupt
def on_default():
    return


def main():
    pass
