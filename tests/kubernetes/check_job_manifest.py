#!/usr/bin/python3
"""Checks the Kubernetes example offline: the manifest against the Job schema
beside this file, then the rules the schema cannot say (mounts name volumes,
the shard count is the completion count, the pod's script is sound shell).
Prints one line per fault and exits 1 when there is any.

check_job_manifest.py MANIFEST [MANIFEST...]"""

import json
import os
import shlex
import subprocess
import sys

try:
    import jsonschema
    import yaml
except ImportError as missing:
    sys.exit("check_job_manifest: %s (scripts/install-deps.sh installs python3-jsonschema and python3-yaml)" % missing)


def faults_of(document):
    schema_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "job-schema.json")
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    validator = jsonschema.Draft7Validator(schema)
    faults = ["schema: %s: %s" % ("/".join(str(p) for p in error.absolute_path) or "(top)", error.message)
              for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))]
    if faults:
        return faults

    spec = document["spec"]
    pod = spec["template"]["spec"]
    volumes = {volume["name"] for volume in pod.get("volumes", [])}
    if len(volumes) != len(pod.get("volumes", [])):
        faults.append("two volumes share a name")
    names = [container["name"] for container in pod["containers"]]
    if len(set(names)) != len(names):
        faults.append("two containers share a name")
    completions = spec.get("completions")
    if spec.get("parallelism", 1) > (completions or 1):
        faults.append("parallelism %s is more than completions %s" % (spec.get("parallelism"), completions))

    sharded = 0
    for container in pod["containers"]:
        for mount in container.get("volumeMounts", []):
            if mount["name"] not in volumes:
                faults.append("container %s mounts %s, which is no volume" % (container["name"], mount["name"]))
        words = container.get("command", []) + container.get("args", [])
        script = None
        if words[:2] in (["/bin/sh", "-c"], ["sh", "-c"]) and len(words) >= 3:
            script = words[2]
            check = subprocess.run(["sh", "-n"], input=script, text=True, capture_output=True)
            if check.returncode != 0:
                faults.append("container %s: its script is no shell: %s" % (container["name"], check.stderr.strip()))
            check = subprocess.run(["shellcheck", "--shell=sh", "-"], input=script, text=True, capture_output=True)
            if check.returncode != 0:
                faults.append("container %s: shellcheck: %s" % (container["name"], check.stdout.strip()))
            text = script
        else:
            text = " ".join(shlex.quote(word) for word in words)
        if "kelvane-batch" not in text or "--shard auto" not in text:
            continue
        sharded += 1
        if spec.get("completionMode") != "Indexed":
            faults.append("--shard auto needs completionMode Indexed, which sets JOB_COMPLETION_INDEX")
        if "--shards" not in text:
            count = {env["name"]: env.get("value") for env in container.get("env", [])}.get("KELVANE_SHARDS")
            if count is None:
                faults.append("container %s: --shard auto without --shards or KELVANE_SHARDS" % container["name"])
            elif count != str(completions):
                faults.append("KELVANE_SHARDS %s is not completions %s" % (count, completions))
        if "--files-from" not in text:
            faults.append("container %s: the shards do not share a frozen --files-from list" % container["name"])
    if sharded == 0:
        faults.append("no container runs kelvane-batch --shard auto")
    return faults


def main():
    failed = False
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as manifest:
            documents = [document for document in yaml.safe_load_all(manifest) if document is not None]
        if len(documents) != 1:
            print("%s: %d documents, not the one Job" % (path, len(documents)))
            failed = True
            continue
        for fault in faults_of(documents[0]):
            print("%s: %s" % (path, fault))
            failed = True
    if not failed:
        print("%d manifest(s) valid" % (len(sys.argv) - 1))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
