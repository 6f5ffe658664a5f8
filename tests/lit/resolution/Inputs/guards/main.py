# Which module is imported depends on the case a guarded match takes.
match __FREQ__:
    case 8000000 as f if __name__ == "lib":
        import wrong
    case f if f == 16000000:
        import fast
    case _:
        import slow

def main():
    pass
