# Products, quotients and remainders of a float by a power of two stay float
# arithmetic once optimised (2.5 * 4 was turned into a shift of the float's
# bits); a module variable first given a float holds a float (it held a
# byte: gain = 0.25 printed 0).
# library: yes
import drivers.uart

x: float = 2.5
y = x * 4
print(y, x // 1, x % 1, x * 0.5, x // 2)
z: float = -3.75
print(z * 8, z // 4, z % 2)
gain = 0.25
offset = 1.5 + 0.25
print(gain, offset, gain * 4)
