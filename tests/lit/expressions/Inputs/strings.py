def main():
    c = 'A'
    s = "ab" + "cd"
    t = "abcd"
