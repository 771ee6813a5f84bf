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


# What a pod of the example must have, beyond what the API server takes:
# (where, what it must be, the fault when it is not).
REQUIRED = [
    (("spec", "backoffLimitPerIndex"), lambda v: isinstance(v, int) and v >= 1, "no per-index retry (backoffLimitPerIndex >= 1)"),
    (("spec", "template", "spec", "securityContext", "runAsNonRoot"), lambda v: v is True, "the pod may run as root (runAsNonRoot)"),
    (("spec", "template", "spec", "securityContext", "runAsUser"), lambda v: isinstance(v, int) and v > 0, "no non-root runAsUser"),
    (("spec", "template", "spec", "containers", 0, "securityContext", "allowPrivilegeEscalation"), lambda v: v is False, "privilege escalation allowed"),
    (("spec", "template", "spec", "containers", 0, "securityContext", "readOnlyRootFilesystem"), lambda v: v is True, "the root filesystem is writable"),
    (("spec", "template", "spec", "containers", 0, "securityContext", "capabilities", "drop"), lambda v: v == ["ALL"], "capabilities not all dropped"),
    (("spec", "template", "spec", "containers", 0, "resources", "requests", "cpu"), lambda v: v is not None, "no CPU request"),
    (("spec", "template", "spec", "containers", 0, "resources", "requests", "memory"), lambda v: v is not None, "no memory request"),
    (("spec", "template", "spec", "containers", 0, "resources", "limits", "cpu"), lambda v: v is not None, "no CPU limit"),
    (("spec", "template", "spec", "containers", 0, "resources", "limits", "memory"), lambda v: v is not None, "no memory limit"),
]


def field(document, path):
    for step in path:
        try:
            document = document[step]
        except (KeyError, IndexError, TypeError):
            return None
    return document


def claim_faults(job, claims):
    faults = []
    for volume in job["spec"]["template"]["spec"].get("volumes", []):
        claim = volume.get("persistentVolumeClaim")
        if claim is None:
            continue
        found = claims.get(claim["claimName"])
        if found is None:
            faults.append("the claim %s is not in the manifest" % claim["claimName"])
        elif "ReadWriteMany" not in (found.get("spec", {}).get("accessModes") or []):
            faults.append("the claim %s is not ReadWriteMany" % claim["claimName"])
    return faults


def example_faults(job):
    faults = [fault for path, good, fault in REQUIRED if not good(field(job, path))]
    pod = job["spec"]["template"]["spec"]
    if pod.get("restartPolicy") != "Never" and "backoffLimitPerIndex" in job["spec"]:
        faults.append("backoffLimitPerIndex needs restartPolicy Never")
    for container in pod["containers"]:
        text = " ".join(container.get("command", []) + container.get("args", []))
        words = text.split()
        if "-p" not in words:
            faults.append("container %s: no -p, a missing output folder fails every pod" % container["name"])
        if "-f" not in words and "--format" not in text:
            faults.append("container %s: no output format given (-f)" % container["name"])
        jobs_from = {env["name"]: env.get("valueFrom", {}).get("resourceFieldRef", {}).get("resource")
                     for env in container.get("env", [])}
        if not any(resource == "requests.cpu" and ('"$%s"' % name) in text for name, resource in jobs_from.items()) \
                or "--jobs" not in text:
            faults.append("container %s: --jobs is not taken from the CPU request" % container["name"])
    return faults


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
        jobs = [document for document in documents if document.get("kind") == "Job"]
        claims = {document["metadata"]["name"]: document for document in documents
                  if document.get("kind") == "PersistentVolumeClaim"}
        if len(jobs) != 1 or len(jobs) + len(claims) != len(documents):
            print("%s: %d documents, not the one Job and its claims" % (path, len(documents)))
            failed = True
            continue
        faults = faults_of(jobs[0])
        if not faults:
            faults = example_faults(jobs[0]) + claim_faults(jobs[0], claims)
        for fault in faults:
            print("%s: %s" % (path, fault))
            failed = True
    if not failed:
        print("%d manifest(s) valid" % (len(sys.argv) - 1))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
