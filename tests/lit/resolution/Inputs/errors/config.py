import wrongarg

x: uint8 = 1
