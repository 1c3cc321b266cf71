// The program's entry: hands over to the game.
int main(int, char**) { return 0; }
