/* A tiny shared library the library-loading tests open. */
int tl_fixture_answer(void) { return 42; }
