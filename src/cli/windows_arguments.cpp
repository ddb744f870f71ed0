// The arguments on Windows, where the shell passes a wildcard as it is: the
// C runtime expands each argument that holds * or ? into the names that
// match it, in the order the directory gives them, before main runs, as a
// POSIX shell does before the program starts; an argument that matches
// nothing stays as it is. The names are UTF-8, the code page the manifest
// (tikvor.manifest) gives the program.
extern "C" {
// Read by the MinGW-w64 start-up code.
int _dowildcard = -1;
}
