// A function of our own named open is declared and defined, not a raw open.
void File::open(const char *name, int mode);
void File::open(const char *name, int mode) {
    m_file = ::open(name, O_RDONLY | O_CLOEXEC);
}
