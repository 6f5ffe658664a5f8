# The variable of a loop over a list of instances is each element itself:
# a field written through it is the element's, whether the write is
# unconditional, decided at run time or followed by a break, and a field
# written through the list is what the loop variable reads.
# library: yes
import drivers.uart


class Cell:
    def __init__(self, v: uint8):
        self.count = v
        self.hits = 0

    def bump(self, by: uint8):
        self.count += by
        self.hits += 1


cells = [Cell(1), Cell(2), Cell(3)]
cells[1].count = 7
for c in cells:
    c.count += 1
    if c.count > 4:
        c.hits = 9
print(cells[0].count, cells[1].count, cells[2].count, cells[1].hits, cells[2].hits)
for c in cells:
    c.bump(2)
    if c.count == 10:
        break
for c in cells:
    print(c.count, c.hits)


def in_function(limit: uint8):
    row = [Cell(limit), Cell(2), Cell(5)]
    row[0].count += 3
    total: uint16 = 0
    for c in row:
        if c.count > limit:
            c.count = limit
        total += c.count
        c.bump(1)
    print(total, row[0].count, row[1].count, row[2].count, row[2].hits)


in_function(4)
in_function(1)
