// Sanitizer settings of the fuzz executables (the environment can still
// override them). Each input builds and drops a whole model, so:
// - a 16 MB quarantine keeps freed blocks from recent inputs poisoned and
//   reuses warm memory; the default 256 MB walks fresh pages all the time;
// - the parser's fixed value stack is a large frame, whose shadow would
//   otherwise be released and faulted in again on every parse;
// - freed memory stays with the allocator instead of going back to the
//   system every few seconds, only to be faulted in again by the next input.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:clear_shadow_mmap_threshold=4194304:allocator_release_to_os_interval_ms=-1";
}
