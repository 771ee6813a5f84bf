#!/usr/bin/python3
"""Checks the image of the Kubernetes example without building it: the
Dockerfile's bases are pinned to one dated Debian snapshot, its last stage
installs only the packages of runtime-packages (no -dev package, no
compiler) and runs as the user the Job's pods run as; .dockerignore keeps
the history and the build folders out. Then each fault put into the
example by hand must give its fault line.

check_image.py DOCKERFILE RUNTIME_PACKAGES DOCKERIGNORE JOB_MANIFEST"""

import re
import sys

import yaml

BUILD_TOOLS = {"gcc", "g++", "clang", "cmake", "ninja-build", "make", "pkg-config", "build-essential"}
DATED = re.compile(r"^bookworm-20[0-9]{6}$")


def instructions(text):
    """(keyword, rest) for each instruction, with continued lines joined."""
    joined = re.sub(r"\\\n", " ", text)
    result = []
    for line in joined.splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            keyword, _, rest = line.partition(" ")
            result.append((keyword.upper(), rest.strip()))
    return result


def faults_of(dockerfile, packages, dockerignore, job_user):
    faults = []
    steps = instructions(dockerfile)
    arguments = {}
    stages = []
    for keyword, rest in steps:
        if keyword == "ARG" and "=" in rest and not stages:
            name, _, value = rest.partition("=")
            arguments[name] = value
        elif keyword == "FROM":
            stages.append([])
            image = rest.split()[0]
            expanded = re.sub(r"\$\{(\w+)\}", lambda m: arguments.get(m.group(1), m.group(0)), image)
            name, _, tag = expanded.partition(":")
            if "@sha256:" in expanded:
                continue
            if name != "debian" or not DATED.match(tag.removesuffix("-slim")):
                faults.append("FROM %s is not a dated Debian 12 snapshot (debian:bookworm-YYYYMMDD) nor a digest" % image)
        elif stages:
            stages[-1].append((keyword, rest))
    if len(stages) < 2:
        return faults + ["no separate runtime stage"]
    bases = {re.sub(r"\$\{(\w+)\}", lambda m: arguments.get(m.group(1), ""), rest.split()[0]).removesuffix("-slim")
             for keyword, rest in steps if keyword == "FROM"}
    if len(bases) != 1:
        faults.append("the stages start from different snapshots: %s" % ", ".join(sorted(bases)))

    runtime = stages[-1]
    users = [rest for keyword, rest in runtime if keyword == "USER"]
    if not users:
        faults.append("the runtime stage runs as root (no USER)")
    elif users[-1].split(":")[0] in ("0", "root") or users[-1].split(":")[0] != str(job_user):
        faults.append("the runtime stage's USER %s is not the pods' runAsUser %s" % (users[-1], job_user))
    runs = " ".join(rest for keyword, rest in runtime if keyword == "RUN")
    if "install-deps.sh" in runs or re.search(r"apt-get install(?![^&]*</tmp/runtime-packages)", runs):
        faults.append("the runtime stage installs packages other than runtime-packages")
    if not any(keyword == "COPY" and "runtime-packages" in rest for keyword, rest in runtime):
        faults.append("the runtime stage does not take runtime-packages")
    if "--no-install-recommends" not in runs:
        faults.append("the runtime stage installs recommended packages")
    for package in packages:
        if package.endswith("-dev") or package in BUILD_TOOLS:
            faults.append("runtime-packages holds %s, a build package" % package)
    if packages != sorted(set(packages)):
        faults.append("runtime-packages is not sorted with one name a line (the build stage compares it)")

    ignored = {line.strip() for line in dockerignore.splitlines() if line.strip() and not line.startswith("#")}
    if ".git" not in ignored:
        faults.append(".dockerignore lets .git in")
    if not {"build*/", "build*"} & ignored:
        faults.append(".dockerignore lets the build folders in")
    return faults


def job_user_of(manifest):
    for document in yaml.safe_load_all(manifest):
        if document and document.get("kind") == "Job":
            return document["spec"]["template"]["spec"]["securityContext"]["runAsUser"]
    return None


def replaced(old, new):
    def change(files):
        assert old in files[0], old
        files[0] = files[0].replace(old, new)
    return change


# (what, change to [dockerfile, packages, dockerignore], the fault it must give)
CASES = [
    ("an undated base", replaced("ARG DEBIAN_SNAPSHOT=bookworm-20241111", "ARG DEBIAN_SNAPSHOT=12"), "FROM debian:${DEBIAN_SNAPSHOT} is not a dated"),
    ("a moving tag", replaced("ARG DEBIAN_SNAPSHOT=bookworm-20241111", "ARG DEBIAN_SNAPSHOT=bookworm"), "FROM debian:${DEBIAN_SNAPSHOT} is not a dated"),
    ("a runtime base of its own", replaced("FROM debian:${DEBIAN_SNAPSHOT}-slim", "FROM debian:bookworm-20240101-slim"), "the stages start from different snapshots"),
    ("one stage", replaced("FROM debian:${DEBIAN_SNAPSHOT}-slim AS runtime", ""), "no separate runtime stage"),
    ("root", replaced("USER 10001:10001", ""), "the runtime stage runs as root (no USER)"),
    ("another user than the pods'", replaced("USER 10001:10001", "USER 1000"), "the runtime stage's USER 1000 is not the pods' runAsUser 10001"),
    ("the build set in the runtime stage", replaced("&& rm -rf /var/lib/apt/lists/* /tmp", "&& scripts/install-deps.sh && rm -rf /var/lib/apt/lists/* /tmp"), "the runtime stage installs packages other than runtime-packages"),
    ("one more package by hand", replaced("&& rm -rf /var/lib/apt/lists/* /tmp", "&& apt-get install -y --no-install-recommends gcc && rm -rf /var/lib/apt/lists/* /tmp"), "the runtime stage installs packages other than runtime-packages"),
    ("recommends", replaced("xargs apt-get install -y --no-install-recommends", "xargs apt-get install -y"), "the runtime stage installs recommended packages"),
    ("a -dev package", lambda f: f[1].append("libjpeg62-turbo-dev"), "runtime-packages holds libjpeg62-turbo-dev, a build package"),
    ("a compiler", lambda f: f[1].insert(0, "g++"), "runtime-packages holds g++, a build package"),
    ("an unsorted list", lambda f: f[1].reverse(), "runtime-packages is not sorted"),
    ("the history let in", lambda f: f.__setitem__(2, f[2].replace(".git\n", "")), ".dockerignore lets .git in"),
    ("build folders let in", lambda f: f.__setitem__(2, f[2].replace("build*/\n", "")), ".dockerignore lets the build folders in"),
]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        dockerfile = f.read()
    with open(sys.argv[2], encoding="utf-8") as f:
        packages = f.read().split()
    with open(sys.argv[3], encoding="utf-8") as f:
        dockerignore = f.read()
    with open(sys.argv[4], encoding="utf-8") as f:
        job_user = job_user_of(f)
    failed = 0
    for fault in faults_of(dockerfile, packages, dockerignore, job_user):
        print("FAIL: the example: %s" % fault)
        failed += 1
    for what, change, expected in CASES:
        files = [dockerfile, list(packages), dockerignore]
        change(files)
        faults = faults_of(files[0], files[1], files[2], job_user)
        if not any(fault.startswith(expected) for fault in faults):
            print("FAIL: %s: expected %r, got %r" % (what, expected, faults))
            failed += 1
    print("image: %d cases, %d failed" % (len(CASES), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
