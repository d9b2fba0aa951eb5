@grid TreeList_ZTStdFee
@file 取费模板/工程最低费率.ZDQF
@set FlagLock=1
@columns 编号|内容|费率|变量|说明
0|1|安全文明施工基本费最低费率(%)||Prj_aqwm_stdf|不低于各专业工程标准费率的 90%
0|2|规费最低费率(%)||Prj_gf_stdf|社会保险费及住房公积金, 按规定计取, 不得竞争
0|3|税金费率(%)|9|Prj_tax_stdf|增值税一般计税法
