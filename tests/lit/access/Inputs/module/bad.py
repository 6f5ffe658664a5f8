import cfg


def main():
    x = cfg.NOPE
