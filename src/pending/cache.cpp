// Least versions of neighbouring functions until their modules provide them.
void SUBREBUILDSYMBOLSTREEVIEW() {}
