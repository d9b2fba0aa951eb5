# 专业工程费用计算程序 (综合单价法). 规费以分部分项和技术措施项目的人工费、机械费之和为
# 计算基数; 税金为增值税 (一般计税法). 费率为缺省值, 请按现行计价依据核对.
@grid TreeList_QF
@file 取费模板/{T}.qf
@disciplines 1,2,3,4,5,6,7
@set FlagLock=1
@columns 编号|内容|计算公式|费率|变量|内部计算公式|说明|FlagLock
0|一|分部分项工程费|Σ(分部分项工程数量×综合单价)||Unit_Section_Total|||
1|1|其中:人工费|Σ分部分项人工费||Unit_Section_WorkFee|||
1|2|其中:机械费|Σ分部分项机械费||Unit_Section_MachineFee|||
0|二|措施项目费|(一)+(二)||Unit_Measuer|Unit_Tec_Total+Unit_Org_Total||
1|(一)|施工技术措施项目费|Σ(技术措施工程数量×综合单价)||Unit_Tec_Total|||
2|3|其中:人工费|Σ技术措施人工费||Unit_Tec_WorkFee|||
2|4|其中:机械费|Σ技术措施机械费||Unit_Tec_MachineFee|||
1|(二)|施工组织措施项目费|Σ组织措施项目金额||Unit_Org_Total|||
2|5|其中:安全文明施工基本费|(1+2+3+4)×费率|{v:6.82,6.82,10.98,5.80,5.80,5.08,7.43}|Unit_Org_Environment|Unit_Section_WorkFee+Unit_Section_MachineFee+Unit_Tec_WorkFee+Unit_Tec_MachineFee||3
2|6|其中:检验试验费|(1+2+3+4)×费率||Unit_Org_Jysyf|Unit_Section_WorkFee+Unit_Section_MachineFee+Unit_Tec_WorkFee+Unit_Tec_MachineFee|已含在企业管理费中的不再计取|3
0|三|其他项目费|Σ其他项目费||Unit_Other||见其他项目清单|
0|四|规费|(1+2+3+4)×费率|{v:25.78,25.78,30.63,27.15,30.63,27.15,25.78}|Unit_RuleFee|Unit_Section_WorkFee+Unit_Section_MachineFee+Unit_Tec_WorkFee+Unit_Tec_MachineFee|社会保险费及住房公积金|
0|五|税金|(一+二+三+四)×费率|9|Unit_Tax|Unit_Section_Total+Unit_Measuer+Unit_Other+Unit_RuleFee|增值税|
0|六|专业工程造价|一+二+三+四+五||Unit_Total|Unit_Section_Total+Unit_Measuer+Unit_Other+Unit_RuleFee+Unit_Tax||
