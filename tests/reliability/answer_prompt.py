#!/usr/bin/python3
# Runs a command on a pseudo-terminal (its standard input, output and error)
# and, once it has written PROMPT, types ANSWER and a newline. Everything the
# command wrote, the echoed answer among it, goes to standard output; the exit
# status is the command's.
#
#   answer_prompt.py PROMPT ANSWER COMMAND [ARGUMENT]...
import os
import pty
import sys


def main():
    prompt, answer, command = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3:]
    pid, terminal = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    seen = b""
    answered = False
    while True:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the terminal's end once the command is gone
            break
        if not chunk:
            break
        seen += chunk
        if not answered and prompt in seen:
            os.write(terminal, answer + b"\n")
            answered = True
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(seen)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
