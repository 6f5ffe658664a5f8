def main():
    try:
        raise ValueError
    except TypeError:
        pass
