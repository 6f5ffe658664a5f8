def main():
    try:
        pass
    except ValueErorr:
        pass
