# bash completion for doorctl, the Ormel Door Opener's command-line tool.
# Installed as share/bash-completion/completions/doorctl; bash-completion loads it on demand.

_doorctl_reg() {
    local cur=$1 operation=$2
    case $operation in
        "")     COMPREPLY=($(compgen -W 'query add delete export import /?' -- "$cur")) ;;
        query)  COMPREPLY=($(compgen -W '/v /ve /s' -- "$cur")) ;;
        add)    COMPREPLY=($(compgen -W '/v /ve /t /d /f REG_SZ REG_DWORD' -- "$cur")) ;;
        delete) COMPREPLY=($(compgen -W '/v /ve /va /f' -- "$cur")) ;;
        export) COMPREPLY=($(compgen -f -W '/y' -- "$cur")) ;;
        import) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}

_doorctl_doors() {
    local cur=$1 sub=$2
    local edit='--ip --name --relay --time --confirm --help'
    case $sub in
        "")           COMPREPLY=($(compgen -W 'list open set add insert-after delete --help' -- "$cur")) ;;
        list)         COMPREPLY=($(compgen -W '--json --help' -- "$cur")) ;;
        open)         COMPREPLY=($(compgen -W '--timeout --help' -- "$cur")) ;;
        set|add|insert-after) COMPREPLY=($(compgen -W "$edit" -- "$cur")) ;;
        delete)       COMPREPLY=($(compgen -W '--help' -- "$cur")) ;;
    esac
}

_doorctl_bs2() {
    local cur=$1 sub=$2
    local connection='--https --http --ip --port --user --ca-file --password-stdin --password-env --table --help'
    case $sub in
        "")          COMPREPLY=($(compgen -W 'users user-groups cards events event-types doors door-open devices device wiegand-formats --help' -- "$cur")) ;;
        users)       COMPREPLY=($(compgen -W "--search --group --order-by $connection" -- "$cur")) ;;
        cards)       COMPREPLY=($(compgen -W "--offset --limit $connection" -- "$cur")) ;;
        events)      COMPREPLY=($(compgen -W "follow --since --limit --device --types --from --to --descending --stream-port $connection" -- "$cur")) ;;
        event-types) COMPREPLY=($(compgen -W "--filter $connection" -- "$cur")) ;;
        *)           COMPREPLY=($(compgen -W "$connection" -- "$cur")) ;;
    esac
}

_doorctl() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W 'doors bs2 simulate-controller reg --help --version' -- "$cur"))
        return
    fi
    case $prev in
        --ca-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --password-env) COMPREPLY=($(compgen -v -- "$cur")); return ;;
    esac
    local sub=""
    ((COMP_CWORD > 2)) && sub=${COMP_WORDS[2]}
    case ${COMP_WORDS[1]} in
        reg)   _doorctl_reg "$cur" "$sub" ;;
        doors) _doorctl_doors "$cur" "$sub" ;;
        bs2)   _doorctl_bs2 "$cur" "$sub" ;;
        simulate-controller) COMPREPLY=($(compgen -W '--listen --port --help' -- "$cur")) ;;
    esac
}

complete -F _doorctl doorctl
