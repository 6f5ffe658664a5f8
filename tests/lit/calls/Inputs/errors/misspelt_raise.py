def main():
    raise ValueErorr
