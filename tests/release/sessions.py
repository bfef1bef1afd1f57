"""Console sessions as a text shows them: each command after its prompt, and
the lines it prints below it, run as they stand in a shell and compared
line for line with what the text shows."""

import os
import re
import subprocess
import tempfile

MARK = "::zorp-session::"


def parse(lines, prompt):
    """The commands of a session and the lines each prints: a line that
    starts with the prompt, after the block's indentation, is a command, and
    the lines up to the next command or the end of the block its output."""
    commands = []
    for line in lines:
        text = line.strip()
        if text.startswith(prompt):
            commands.append((text[len(prompt):], []))
        elif commands:
            commands[-1][1].append(text)
    return commands


def indented_blocks(text, prompt):
    """Every block of indented lines in a plain text that holds a prompt, as
    one session: README files and manuals rendered as text show them so."""
    commands = []
    for block in re.findall(r"(?:^[ \t]+\S.*\n?)+", text, re.M):
        lines = block.splitlines()
        if any(line.strip().startswith(prompt) for line in lines):
            commands += parse(lines, prompt)
    return commands


def run_in_bash(commands, folder, env=None):
    """Runs the commands one after another in one bash in folder, so that
    "echo $?" sees the command before it; returns what each printed and
    what the shell wrote to standard error."""
    script = "".join(f"{command}\ns=$?; echo '{MARK}'; (exit $s)\n" for command, _ in commands)
    run = subprocess.run(["bash", "-c", script], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=300)
    return run.stdout.split(MARK + "\n")[:-1], run.stderr


def run_in_cmd(commands, folder, wine, env):
    """Runs the commands as a batch file of Command Prompt, under wine's
    cmd, in folder; returns what each printed and what was written to
    standard error. The mark is echoed with the status kept for the next
    command, as a person's typing would keep it."""
    script = "@echo off\r\n" + "".join(
        f"{command}\r\nset zorp_status=%ERRORLEVEL%\r\necho {MARK}\r\n"
        f"cmd /c exit %zorp_status%\r\n" for command, _ in commands)
    with tempfile.NamedTemporaryFile("w", suffix=".bat", dir=folder, delete=False, newline="") as f:
        f.write(script)
    try:
        # Output goes to a file: wine's services may hold a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            subprocess.run([wine, "cmd", "/c", os.path.basename(f.name)], cwd=folder, env=env,
                           stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=300)
            out.seek(0)
            err.seek(0)
            printed = out.read().decode(errors="replace").replace("\r\n", "\n")
            return printed.split(MARK + "\n")[:-1], err.read().decode(errors="replace")
    finally:
        os.remove(f.name)


def problems(name, commands, outputs, stderr):
    """How what the session printed differs from what the text shows."""
    found = []
    for (command, expected), output in zip(commands, outputs):
        if output.splitlines() != expected:
            found.append(f"{name}: {command!r} printed {output.splitlines()!r}, the text shows {expected!r}")
    if not commands:
        found.append(f"{name} shows no session")
    elif len(outputs) != len(commands) or stderr:
        found.append(f"{name}: {len(outputs)} of {len(commands)} commands ran; standard error {stderr!r}")
    return found
