#pragma once
// Memory a whole member table held, handed back to the system once it is freed. The
// tables are made and freed on threads of their own, and a freed table's many small
// blocks stay with the thread's allocator arena: the next table, read on another
// thread, would otherwise come on top of them.
void returnFreedMemory();
