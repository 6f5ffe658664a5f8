import cfg


def main():
    x = cfg.LIMIT
    check(x)
