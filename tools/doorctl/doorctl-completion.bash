# bash completion for doorctl, the Ormel Door Opener's command-line tool.
# Installed as share/bash-completion/completions/doorctl; bash-completion loads it on demand.

_doorctl_reg() {
    local cur=$1 operation=$2
    case $operation in
        "")     COMPREPLY=($(compgen -W 'query add delete export import' -- "$cur")) ;;
        query)  COMPREPLY=($(compgen -W '/v /ve /s' -- "$cur")) ;;
        add)    COMPREPLY=($(compgen -W '/v /ve /t /d /f REG_SZ REG_DWORD' -- "$cur")) ;;
        delete) COMPREPLY=($(compgen -W '/v /ve /va /f' -- "$cur")) ;;
        export) COMPREPLY=($(compgen -f -W '/y' -- "$cur")) ;;
        import) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}

_doorctl() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W 'reg --help --version' -- "$cur"))
        return
    fi
    case ${COMP_WORDS[1]} in
        reg)
            local operation=""
            ((COMP_CWORD > 2)) && operation=${COMP_WORDS[2]}
            _doorctl_reg "$cur" "$operation"
            ;;
    esac
}

complete -F _doorctl doorctl
