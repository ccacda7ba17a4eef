// Where the measured runs' memory comes from: fresh memory, as a new process
// has it, or blocks reused from earlier runs; and the cost of touching fresh
// memory for the first time.
#ifndef SKEILO_BENCH_MEMORY_MODES_H
#define SKEILO_BENCH_MEMORY_MODES_H

enum MemoryMode { FRESH_MEMORY, REUSED_MEMORY, MODE_COUNT };

// Holds glibc's mapping threshold at its starting value; once, before any
// measurement.
void hold_mapping_threshold();

// The heap the project's code allocates from until the next call.
void use_memory(MemoryMode mode);

// The memory a first touch is timed in.
enum TouchedMemory { PLAIN_MAPPING, NATIVE_HEAP_BLOCK };

// The time per 4 KiB page to touch 64 MiB of fresh memory for the first
// time, in `where`.
double first_touch_per_page(TouchedMemory where);

#endif
